import { create } from "zustand";
import type { AvatarAccount } from "@/ui/avatarServices";

// A stand-in account for the avatar picker: uploads answer after a moment with the picked file
// as the new avatar; a file named "fail…" is refused the way a server would.
const useFakeAccount = create<{ account: AvatarAccount }>()(() => ({
  account: { id: "gallery-user", avatarUrl: null },
}));

const later = <T,>(value: () => T, ms = 150) => new Promise<T>((resolve, reject) => {
  setTimeout(() => {
    try {
      resolve(value());
    } catch (error) {
      reject(error);
    }
  }, ms);
});

export const fakeAvatarServices = {
  useAccount: () => useFakeAccount((s) => s.account),
  uploadAvatar: (file: File) =>
    later(() => {
      if (file.name.startsWith("fail")) throw new Error("upload refused");
      return { ...useFakeAccount.getState().account, avatarUrl: URL.createObjectURL(file) };
    }),
  removeAvatar: () => later(() => ({ ...useFakeAccount.getState().account, avatarUrl: null })),
  applyAccount: (account: AvatarAccount) => useFakeAccount.setState({ account }),
  errorText: (error: unknown) => `Не удалось: ${error instanceof Error ? error.message : String(error)}`,
};
