// The send-queue benchmark's page operations in the desktop window, over the host's commands.
import { createNativePlatform } from "@/platform/native";
import { installSendQueue } from "../../app/bench/send-queue/send-queue-core";

installSendQueue(createNativePlatform);
