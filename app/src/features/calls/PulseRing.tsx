import { motion } from "framer-motion";

export interface PulseRingProps {
  /** Tailwind background class of the ring. */
  colour: string;
  /** How far the ring grows before it has faded out. */
  scale: number;
  seconds: number;
  opacity: number;
}

/** A ring behind an avatar that grows and fades, over and over. */
export function PulseRing({ colour, scale, seconds, opacity }: PulseRingProps) {
  return (
    <motion.span
      aria-hidden
      className={`absolute inset-0 rounded-full ${colour}`}
      initial={{ scale: 1, opacity }}
      animate={{ scale, opacity: 0 }}
      transition={{ duration: seconds, repeat: Infinity, ease: "easeOut" }}
    />
  );
}
