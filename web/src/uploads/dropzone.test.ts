import { checkLowRes, type IntakeItem } from "./dropzone";

const items = (sides: number[]): IntakeItem[] => sides.map((side, i) => ({ path: `/f/${i}`, name: String(side) }));

describe("checkLowRes", () => {
  it.each<[string, number[], number | undefined, number, boolean, number]>([
    // name, shorter sides, cancel after n measures, measured, warned, pauses
    ["stops at the first small photo", [4000, 0, 999, 10], undefined, 3, true, 0],
    ["takes exactly 1000 px as large enough", [1000, 1000], undefined, 2, false, 0],
    ["yields every 25 photos", Array<number>(60).fill(3000), undefined, 60, false, 2],
    ["stops when a newer check cancels it", [3000, 3000, 500], 2, 2, false, 0],
  ])("%s", async (_, sides, cancelAfter, measured, warned, pauses) => {
    let count = 0;
    let pauseCount = 0;
    const onLowRes = vi.fn();
    await checkLowRes([...items(sides), { name: "no contents" }], {
      measure: async (item) => (count++, Number(item.name)),
      cancelled: () => cancelAfter !== undefined && count >= cancelAfter,
      onLowRes,
      pause: async () => void pauseCount++,
    });
    expect([count, onLowRes.mock.calls.length, pauseCount]).toEqual([measured, warned ? 1 : 0, pauses]);
  });
});
