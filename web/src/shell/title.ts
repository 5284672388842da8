export const productTitle = "Vamoli Uploader";
