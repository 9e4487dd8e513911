import type { Me } from "@vexo/shared";
import { AnimatePresence, motion } from "framer-motion";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { keys } from "@/cache";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { cn } from "@/ui";
import { lazyScreen } from "@/ui/lazy-screen";
import { DoneStep } from "./DoneStep";
import { GoogleButton } from "./GoogleButton";
import { ProfileStep } from "./ProfileStep";
import { directionTo, progressSteps, reached, shownStep, type CodeState, type Step } from "./steps";
import { TwoFactorStep } from "./TwoFactorStep";
import { WelcomeStep } from "./WelcomeStep";

// The welcome screen is what a signed-out start shows; the phone steps load as it is left.
const phoneSteps = () => import("./phone-steps");
const PhoneStep = lazyScreen(() => phoneSteps().then((module) => module.PhoneStep));
const CodeStep = lazyScreen(() => phoneSteps().then((module) => module.CodeStep));

/** How long the done step shows before the messenger opens. */
export const DONE_PAUSE_MS = 1100;

const SLIDE = {
  enter: (direction: number) => ({ x: 40 * direction, opacity: 0, filter: "blur(6px)" }),
  center: { x: 0, opacity: 1, filter: "blur(0px)" },
  exit: (direction: number) => ({ x: -40 * direction, opacity: 0, filter: "blur(6px)" }),
};

function Progress({ shown, challengePending }: { shown: Step; challengePending: boolean }) {
  return (
    <div className="flex items-center justify-center gap-1.5" aria-hidden="true" data-testid="auth-progress">
      {progressSteps(challengePending).map((dot) => (
        <motion.span
          key={dot}
          data-step={dot}
          data-current={dot === shown || undefined}
          className={cn("h-2 rounded-full", reached(dot, shown) ? "bg-accent" : "bg-surface-3")}
          animate={{ width: dot === shown ? 28 : 8 }}
          transition={{ type: "spring", stiffness: 420, damping: 32 }}
        />
      ))}
    </div>
  );
}

/** The sign-in wizard: shown while signed out, and to complete the profile of a new account. */
export function AuthFlow() {
  const status = useSession((state) => state.status);
  const signedOutReason = useSession((state) => state.signedOutReason);
  const challenge = useSession((state) => state.twoFactorChallenge);
  const [chosen, setChosen] = useState<Step>("welcome");
  const [direction, setDirection] = useState<1 | -1>(1);
  const [codeState, setCodeState] = useState<CodeState | null>(null);
  const opening = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => () => clearTimeout(opening.current), []);

  const shown = shownStep(chosen, status === "onboarding", challenge !== null);
  const goTo = (step: Step) => {
    if (step === "phone" || step === "code") void PhoneStep.preload().catch(() => {});
    setDirection(directionTo(step, shown));
    setChosen(step);
  };

  const saved = (me: Me) => {
    goTo("done");
    opening.current = setTimeout(() => {
      services().queryClient.setQueryData(keys.me, me);
      useSession.getState().setMe(me);
    }, DONE_PAUSE_MS);
  };

  let body: ReactNode;
  switch (shown) {
    case "welcome":
      body = <WelcomeStep revoked={signedOutReason === "session_revoked"} onStart={() => goTo("phone")} google={<GoogleButton />} />;
      break;
    case "phone":
      body = (
        <PhoneStep
          codeState={codeState}
          onBack={() => goTo("welcome")}
          onSent={(state) => {
            setCodeState(state);
            goTo("code");
          }}
        />
      );
      break;
    case "code":
      body = codeState ? (
        <CodeStep codeState={codeState} onChangeNumber={() => goTo("phone")} onResent={setCodeState} onNeedsProfile={() => goTo("profile")} />
      ) : null;
      break;
    case "twofactor":
      body = <TwoFactorStep challengeId={challenge!} onBack={() => goTo("phone")} onNeedsProfile={() => goTo("profile")} />;
      break;
    case "profile":
      body = <ProfileStep onSaved={saved} />;
      break;
    case "done":
      body = <DoneStep />;
      break;
  }

  return (
    <div className="aurora relative flex min-h-screen items-center justify-center overflow-x-hidden px-4 py-14" data-testid="auth-flow" data-status={status} data-step={shown}>
      <div className="absolute inset-x-0 top-0 h-10" data-vexo-drag-region="" />
      <div className="glass relative w-full max-w-[440px] rounded-card border border-line p-7 shadow-lift">
        {shown !== "welcome" && shown !== "done" ? (
          <div className="mb-6">
            <Progress shown={shown} challengePending={challenge !== null} />
          </div>
        ) : null}
        <AnimatePresence mode="wait" custom={direction} initial={false}>
          <motion.div
            key={shown}
            custom={direction}
            variants={SLIDE}
            initial="enter"
            animate="center"
            exit="exit"
            transition={{ duration: 0.28, ease: [0.22, 1, 0.36, 1] }}
          >
            {body}
          </motion.div>
        </AnimatePresence>
      </div>
    </div>
  );
}
