export { createServices, services, ME_KEY, type Services, type ServicesOptions } from "./create-services";
export { isPassingFailure } from "./boot-failure";
export { idleE2ee, idleOutbox, type E2eeSeam, type OutboxSeam } from "./seams";
