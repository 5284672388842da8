// What the top bar shows of the signed-in user. Pure: no React.

export type FrameUser = {
  username?: string | null;
  name?: string | null;
  first_name?: string | null;
  last_name?: string | null;
  email?: string | null;
  avatar_url?: string | null;
};

const present = (text: string | null | undefined): text is string => typeof text === "string" && text.trim() !== "";

/** name; else first and last name; else the user name; else "Usuário". */
export function displayName(user: FrameUser | null | undefined): string {
  if (!user) return "Usuário";
  if (present(user.name)) return user.name;
  const parts = [user.first_name, user.last_name].filter(present);
  if (parts.length) return parts.join(" ");
  if (present(user.username)) return user.username;
  return "Usuário";
}
