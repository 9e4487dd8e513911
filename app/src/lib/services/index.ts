export { createServices, services, ME_KEY, type Services, type ServicesOptions } from "./create-services";
export { isPassingFailure } from "./boot-failure";
export { noCalls, uiView, type ApplyAppConfig, type CallsSeam, type PlayTone, type ViewSeam } from "./seams";
