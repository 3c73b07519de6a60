export const PRODUCT_NAME = "Sheafmill";
