import "../support/page-window";
import { createWebPlatform } from "@/platform/web";

window.web = createWebPlatform();
window.socketLog = [];
window.harnessReady = true;
