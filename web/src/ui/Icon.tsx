import type { CSSProperties } from "react";
import { CHECK_GLYPH, ICONS } from "./icons";

export type IconProps = {
  name: string;
  size?: number;
  className?: string;
  style?: CSSProperties;
  title?: string;
};

function SvgBox({ svg, size, className, style, title }: Omit<IconProps, "name"> & { svg: string; size: number }) {
  return (
    <span
      className={className ? `svg-icon ${className}` : "svg-icon"}
      style={{ width: size, height: size, ...style }}
      title={title}
      aria-hidden="true"
      // The drawings are our own constants, normalised at load; nothing from outside gets here.
      dangerouslySetInnerHTML={{ __html: svg }}
    />
  );
}

/** One of the named icons, size × size pixels, in the current text colour; nothing for an unknown name. */
export function Icon({ name, size = 20, ...rest }: IconProps) {
  const svg = ICONS.get(name);
  return svg ? <SvgBox svg={svg} size={size} {...rest} /> : null;
}

/** The rounded square with a check mark that marks non-error toasts. */
export function CheckGlyph({ size = 20, ...rest }: Omit<IconProps, "name">) {
  return <SvgBox svg={CHECK_GLYPH} size={size} {...rest} />;
}

type NamedIconProps = Omit<IconProps, "name">;

export const ChevronDownIcon = ({ style, ...rest }: NamedIconProps) => (
  <Icon name="Arrow right SM" style={{ transform: "rotate(90deg)", ...style }} {...rest} />
);
export const ChevronUpIcon = ({ style, ...rest }: NamedIconProps) => (
  <Icon name="Arrow right SM" style={{ transform: "rotate(-90deg)", ...style }} {...rest} />
);
export const ChevronLeftIcon = (props: NamedIconProps) => <Icon name="Arrow left SM" {...props} />;
export const ChevronRightIcon = (props: NamedIconProps) => <Icon name="Arrow right SM" {...props} />;
export const CloseIcon = (props: NamedIconProps) => <Icon name="Close remove" {...props} />;
export const PlusIcon = (props: NamedIconProps) => <Icon name="Plus 4 " {...props} />;
