// Shared pieces of every screen.
export { ConfirmModal, confirmTextMatches, type ConfirmModalProps } from "./ConfirmModal";
export { DragRegion } from "./DragRegion";
export {
  CheckGlyph,
  ChevronDownIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  ChevronUpIcon,
  CloseIcon,
  Icon,
  PlusIcon,
  type IconProps,
} from "./Icon";
export { ICONS, type IconName } from "./icons";
export { Img, type ImgProps } from "./Img";
export { Modal, type ModalProps } from "./Modal";
export { Pagination, type PaginationProps } from "./Pagination";
export { pageItems, type PageItem } from "./pagination";
export { CenterSpinner, Spinner } from "./Spinner";
export { ToastProvider, useToast, type ToastApi } from "./Toast";
export { TOAST_LIFETIME_MS, type Toast, type ToastKind } from "./toastStore";
export { WindowButtons, type WindowButtonsProps } from "./WindowButtons";
