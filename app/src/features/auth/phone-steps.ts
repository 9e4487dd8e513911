// The steps that read and show phone numbers, with the telephone numbering library: one chunk,
// loaded when the wizard leaves its welcome screen.
export { CodeStep } from "./CodeStep";
export { PhoneStep } from "./PhoneStep";
