import { createWebPlatform } from "@/platform/web";
import { installSendQueue } from "../../send-queue/send-queue-core";

installSendQueue(createWebPlatform);
