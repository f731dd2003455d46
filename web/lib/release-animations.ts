// WebKit keeps an animation made by element.animate(), and everything its
// handlers and effect reach, alive for as long as the animation has a
// timeline: cancelling it does not let it go. Svelte's transitions cancel
// their animations when they end or are cut short and make new ones for the
// next run, so each transition kept the component it ran in (its elements,
// effects and state) for the rest of the session: every clip the player
// opened stayed in the web process's memory. Once an animation's cancellation
// has been reported and it is still idle, it is taken off its timeline here,
// so that the engine can collect it.

type Animate = Element['animate'];

/**
 * Makes every animation that `proto.animate` creates leave its timeline once
 * it has been cancelled. Answers the function that puts the original back.
 */
export function releaseCancelledAnimations(proto: { animate?: Animate } = Element.prototype): () => void {
  const original = proto.animate;
  if (typeof original !== 'function') return () => undefined;
  proto.animate = function (this: Element, ...args: Parameters<Animate>): Animation {
    const animation = original.apply(this, args);
    animation.addEventListener(
      'cancel',
      () => {
        // Played again meanwhile: it still needs its timeline.
        if (animation.playState === 'idle') animation.timeline = null;
      },
      { once: true },
    );
    return animation;
  };
  return () => {
    proto.animate = original;
  };
}
