import { useEffect, useRef, useState, type MouseEvent } from "react";
import { initials } from "../../lib/format";
import { Icon, Img } from "../../ui";
import { displayName, type FrameUser } from "../../shell/user";

/** Time for a press inside the menu to land before leaving the button closes it. */
export const USER_MENU_CLOSE_DELAY_MS = 120;

export type UserMenuProps = {
  user: FrameUser | null | undefined;
  /** The avatar made absolute; null without one. */
  avatarUrl: string | null;
  onSettings: () => void;
  onSignOut: () => void;
};

export function UserMenu({ user, avatarUrl, onSettings, onSignOut }: UserMenuProps) {
  const [open, setOpen] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const cancelClose = () => {
    clearTimeout(closeTimer.current);
    closeTimer.current = undefined;
  };
  useEffect(() => cancelClose, []);

  const name = displayName(user);
  const letters = initials(name);
  // The items act on the press itself: the click would come after the button's blur has closed
  // the menu.
  const choose = (action: () => void) => (event: MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    cancelClose();
    setOpen(false);
    action();
  };

  return (
    <div className="user-menu-wrap">
      <button
        type="button"
        className={open ? "user-btn is-open" : "user-btn"}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          cancelClose();
          setOpen((o) => !o);
        }}
        onBlur={() => {
          cancelClose();
          closeTimer.current = setTimeout(() => setOpen(false), USER_MENU_CLOSE_DELAY_MS);
        }}
      >
        <span className="user-avatar">
          {avatarUrl ? (
            <Img src={avatarUrl} alt={name} className="user-avatar__img" fallback={letters} />
          ) : (
            <span className="user-avatar__initials">{letters}</span>
          )}
        </span>
        <span className="user-btn__name">{name}</span>
      </button>
      {open && (
        <div className="user-menu" role="menu">
          <div className="user-menu__head">
            <strong className="user-menu__name">{name}</strong>
            {user?.email && <span className="user-menu__email">{user.email}</span>}
          </div>
          <button type="button" role="menuitem" className="user-menu__item" onMouseDown={choose(onSettings)}>
            <Icon name="Setting" size={16} />
            Configurações
          </button>
          <button
            type="button"
            role="menuitem"
            className="user-menu__item user-menu__item--danger"
            onMouseDown={choose(onSignOut)}
          >
            <Icon name="Logout" size={16} />
            Sair
          </button>
        </div>
      )}
    </div>
  );
}
