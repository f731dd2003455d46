// The product's web server: the one place its address is written.
export const PRODUCT_SERVER = 'https://velmarinth.app';

/** The maker's donation page, opened by Help, "Donate". */
export const DONATE_URL = `${PRODUCT_SERVER}/donate`;
