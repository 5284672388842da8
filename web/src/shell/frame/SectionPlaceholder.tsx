import { Icon } from "../../ui";
import { sectionOf, type SectionKey } from "./sections";

/** Stands for a section whose screens are not in this version yet. */
export function SectionPlaceholder({ section }: { section: SectionKey }) {
  const { label, icon } = sectionOf(section);
  return (
    <div className="section-placeholder" role="note">
      <span className="section-placeholder__icon">
        <Icon name={icon} size={34} />
      </span>
      <h2 className="section-placeholder__title">{label}</h2>
      <p className="section-placeholder__text">Esta seção chega em uma próxima versão.</p>
    </div>
  );
}
