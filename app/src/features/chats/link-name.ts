export { isLinkName, LINK_NAME, PUBLIC_WEB_HOST } from "@/lib/links";

export const LINK_NAME_ERROR = "Латиница, цифры и _, 5–32 символа, начинается с буквы";
