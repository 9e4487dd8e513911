import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextPhone, startTestServer } from "../../../../devserver/src/testing/harness";
import { TEST_OTP_CODE } from "../../../../devserver/src/options";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { initPlatform } from "@/platform";
import { useSession } from "@/stores/session";
import { CodeStep } from "./CodeStep";

const initialSession = useSession.getState();
afterEach(() => {
  cleanup();
  useSession.setState(initialSession, true);
});

async function codeStepFor(phone: string, secure: ReturnType<typeof memoryStore>) {
  const server = await startTestServer();
  const { platform } = testPlatform(secure.store);
  await initPlatform(platform);
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const built = createServices(platform, queryClient, { apiUrl: server.url, wsUrl: server.wsUrl, binding: memoryBinding() });
  useSession.getState().signOut(null);
  const otp = (await built.api.auth.requestOtp({ phone, deviceId: "device-under-test", channel: "sms" }))!;
  const onNeedsProfile = vi.fn();
  render(
    <QueryClientProvider client={queryClient}>
      <CodeStep codeState={{ phone, otp, sentAt: Date.now() }} onChangeNumber={() => {}} onResent={() => {}} onNeedsProfile={onNeedsProfile} />
    </QueryClientProvider>,
  );
  return { built, onNeedsProfile };
}

describe("finishing a checked sign-in", () => {
  // libsodium refuses jsdom's byte arrays; the page then works without a device identity, as it may.
  beforeEach(() => void vi.spyOn(console, "warn").mockImplementation(() => {}));

  it("shows a refused session store and finishes the same sign-in on retry, before the profile step", async () => {
    const secure = memoryStore();
    secure.fail.add("set");
    const { built, onNeedsProfile } = await codeStepFor(nextPhone(), secure);

    await act(async () => fireEvent.change(screen.getByLabelText("Код подтверждения"), { target: { value: TEST_OTP_CODE } }));
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Что-то пошло не так");
    // Nothing moved on: no profile step for a session that was never stored.
    expect(onNeedsProfile).not.toHaveBeenCalled();
    expect(useSession.getState().status).toBe("signedOut");
    expect(secure.values.has("refresh_token")).toBe(false);

    secure.fail.delete("set");
    await act(async () => fireEvent.click(screen.getByText("Повторить")));
    await waitFor(() => expect(onNeedsProfile).toHaveBeenCalledOnce());
    expect(useSession.getState().status).toBe("onboarding");
    expect(secure.values.get("refresh_token")).toMatch(/^vxr_/);
    built.realtime.stop();
  }, 20_000);
});
