// Photo intake and upload: the calls to the business's upload endpoints.
export {
  createUploadApi,
  GALLERY_UPLOAD_TIMEOUT_MS,
  type ConfirmEntregaS3,
  type ConfirmSelecaoS3,
  type DeletablePhoto,
  type EntregaPresignedUrls,
  type GalleryUploadAnswer,
  type IndexFacesAnswer,
  type PresignRequest,
  type S3Keys,
  type SelecaoPresignedUrls,
  type UploadApi,
  type UploadApiDeps,
  type UploadedPhoto,
  type UploadFile,
  type UploadGalleryPhotosOptions,
} from "./api";
export { UploadProvider } from "./UploadProvider";
