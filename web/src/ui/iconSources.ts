// The icon set: 42 named drawings (outline icons of Tabler, MIT) held as SVG text, plus the check
// glyph of non-error toasts. The names are the ones the screens ask for, "Plus 4 " with its
// trailing blank included.

import iActivity from "@tabler/icons/outline/activity.svg?raw";
import iArrowLeftSM from "@tabler/icons/outline/chevron-left.svg?raw";
import iArrowRightSM from "@tabler/icons/outline/chevron-right.svg?raw";
import iCalendar from "@tabler/icons/outline/calendar.svg?raw";
import iCards from "@tabler/icons/outline/cards.svg?raw";
import iChat from "@tabler/icons/outline/message-circle.svg?raw";
import iCloseRemove from "@tabler/icons/outline/x.svg?raw";
import iCloudUpload from "@tabler/icons/outline/cloud-upload.svg?raw";
import iDelete from "@tabler/icons/outline/trash.svg?raw";
import iDownload from "@tabler/icons/outline/download.svg?raw";
import iEdit from "@tabler/icons/outline/edit.svg?raw";
import iFilter from "@tabler/icons/outline/filter.svg?raw";
import iFire from "@tabler/icons/outline/flame.svg?raw";
import iGridInterface from "@tabler/icons/outline/layout-grid.svg?raw";
import iEmail from "@tabler/icons/outline/mail.svg?raw";
import iFaceIDSucces2 from "@tabler/icons/outline/face-id.svg?raw";
import iFolderFileImage from "@tabler/icons/outline/folder-open.svg?raw";
import iGraduated from "@tabler/icons/outline/school.svg?raw";
import iHide from "@tabler/icons/outline/eye-off.svg?raw";
import iHome from "@tabler/icons/outline/home.svg?raw";
import iImage from "@tabler/icons/outline/photo.svg?raw";
import iLiveTv from "@tabler/icons/outline/device-tv.svg?raw";
import iLock from "@tabler/icons/outline/lock.svg?raw";
import iLogout from "@tabler/icons/outline/logout.svg?raw";
import iPaintingPalette from "@tabler/icons/outline/palette.svg?raw";
import iPlus4 from "@tabler/icons/outline/plus.svg?raw";
import iRefresh1 from "@tabler/icons/outline/refresh.svg?raw";
import iScanImage from "@tabler/icons/outline/photo-scan.svg?raw";
import iSearch from "@tabler/icons/outline/search.svg?raw";
import iSend from "@tabler/icons/outline/send.svg?raw";
import iSetting from "@tabler/icons/outline/settings.svg?raw";
import iShoppingCart from "@tabler/icons/outline/shopping-cart.svg?raw";
import iShieldDone from "@tabler/icons/outline/shield-check.svg?raw";
import iShow from "@tabler/icons/outline/eye.svg?raw";
import iStar from "@tabler/icons/outline/star.svg?raw";
import iStars from "@tabler/icons/outline/sparkles.svg?raw";
import iStore from "@tabler/icons/outline/building-store.svg?raw";
import iUser from "@tabler/icons/outline/user.svg?raw";
import iUsers from "@tabler/icons/outline/users.svg?raw";
import iVideo from "@tabler/icons/outline/video.svg?raw";
import iWheelchair from "@tabler/icons/outline/wheelchair.svg?raw";
import iWhatsapp from "@tabler/icons/outline/brand-whatsapp.svg?raw";
import checkGlyph from "@tabler/icons/outline/square-check.svg?raw";

export const RAW_ICONS: Readonly<Record<string, string>> = {
  "Activity": iActivity,
  "Arrow left SM": iArrowLeftSM,
  "Arrow right SM": iArrowRightSM,
  "Calendar": iCalendar,
  "Cards": iCards,
  "Chat": iChat,
  "Close remove": iCloseRemove,
  "Cloud upload": iCloudUpload,
  "Delete": iDelete,
  "Download": iDownload,
  "Edit": iEdit,
  "Filter": iFilter,
  "Fire": iFire,
  "Grid interface": iGridInterface,
  "email": iEmail,
  "Face ID succes-2": iFaceIDSucces2,
  "Folder File Image": iFolderFileImage,
  "Graduated": iGraduated,
  "Hide": iHide,
  "Home": iHome,
  "Image": iImage,
  "Live tv": iLiveTv,
  "Lock": iLock,
  "Logout": iLogout,
  "Painting palette": iPaintingPalette,
  "Plus 4 ": iPlus4,
  "Refresh-1": iRefresh1,
  "Scan image": iScanImage,
  "Search": iSearch,
  "Send": iSend,
  "Setting": iSetting,
  "Shopping Cart": iShoppingCart,
  "Shield done": iShieldDone,
  "Show": iShow,
  "Star": iStar,
  "stars": iStars,
  "Store": iStore,
  "user": iUser,
  "users": iUsers,
  "Video": iVideo,
  "Wheelchair": iWheelchair,
  "Whatsapp": iWhatsapp,
};

export const RAW_CHECK_GLYPH = checkGlyph;
