/** A public link name: 5 to 32 characters, a letter first, a letter or digit last, no "__". */
export const LINK_NAME = /^[A-Za-z][A-Za-z0-9_]{3,30}[A-Za-z0-9]$/;

export function isLinkName(name: string): boolean {
  return LINK_NAME.test(name) && !name.includes("__");
}

/**
 * The product's public web address, without a scheme, that channel links are shared under. It is
 * the same whatever server the user has chosen.
 */
export const PUBLIC_WEB_HOST = "vexo.chat";

export const LINK_NAME_ERROR = "Латиница, цифры и _, 5–32 символа, начинается с буквы";
