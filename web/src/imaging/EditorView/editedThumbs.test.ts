import { describe, expect, it } from "vitest";
import { DEFAULT_ADJUSTMENTS, renderEditJob, type Adjustments, type EditJob } from "../engine";
import { developingEnv } from "../../testing/developingEnv";
import { createEditedThumbs, STRIP_THUMB_EDGE } from "./editedThumbs";

const bw: Adjustments = { ...DEFAULT_ADJUSTMENTS, saturation: -100 };

function setup() {
  const jobs: EditJob[] = [];
  const revoked: string[] = [];
  const developing = developingEnv();
  const thumbs = createEditedThumbs({
    readSource: async (path) => new Blob([path]),
    render: (job) => {
      jobs.push(job);
      return renderEditJob(job, developing.env);
    },
    toUrl: (blob) => `${developing.toUrl(blob)}#${jobs.length}`,
    revoke: (url) => revoked.push(url),
  });
  return { thumbs, jobs, revoked };
}

describe("edited filmstrip thumbnails", () => {
  it("develop the photo with its adjustments at thumbnail size, in grey for a black-and-white preset", async () => {
    const { thumbs } = setup();
    const grey = new RegExp(`^blob:${STRIP_THUMB_EDGE}x168/rgb\\((\\d+),\\1,\\1\\)#\\d$`);
    const colour = await thumbs.load("/f/a.jpg", { ...DEFAULT_ADJUSTMENTS, saturation: 0 });
    expect(colour).toMatch(new RegExp(`^blob:${STRIP_THUMB_EDGE}x168/`));
    expect(colour).not.toMatch(grey);
    expect(await thumbs.load("/f/b.jpg", bw)).toMatch(grey);
  });

  it("render once per change of the adjustments, skip a change already replaced, and free the old picture", async () => {
    const { thumbs, jobs, revoked } = setup();
    const first = await thumbs.load("/f/a.jpg", bw);
    expect(await thumbs.load("/f/a.jpg", { ...bw })).toBe(first);
    expect(jobs).toHaveLength(1);

    const moot = thumbs.load("/f/a.jpg", { ...bw, contrast: 10 });
    const last = thumbs.load("/f/a.jpg", { ...bw, contrast: 20 });
    await expect(moot).rejects.toThrow();
    expect(await last).toMatch(/#2$/);
    expect(jobs.map((j) => j.adj.contrast)).toEqual([0, 20]);
    expect(jobs.every((j) => j.maxEdge === STRIP_THUMB_EDGE)).toBe(true);
    expect(revoked).toEqual([first]);
  });
});
