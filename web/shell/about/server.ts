// The product's web server: the one place its address is written.
export const PRODUCT_SERVER = 'https://velmarinth.app';
