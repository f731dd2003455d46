import { describe, expect, it } from 'vitest';
import { releaseCancelledAnimations } from './release-animations';

const timeline = { kind: 'document timeline' };

/** An animation as the engine makes one: cancel() reports itself in a later task. */
class FakeAnimation extends EventTarget {
  playState: AnimationPlayState = 'running';
  timeline: unknown = timeline;
  cancel(): void {
    if (this.playState === 'idle') return;
    this.playState = 'idle';
    setTimeout(() => this.dispatchEvent(new Event('cancel')), 0);
  }
  play(): void {
    this.playState = 'running';
  }
  finish(): void {
    this.playState = 'finished';
    setTimeout(() => this.dispatchEvent(new Event('finish')), 0);
  }
}

function fakeElements() {
  const made: FakeAnimation[] = [];
  const proto = {
    animate(): Animation {
      const animation = new FakeAnimation();
      made.push(animation);
      return animation as unknown as Animation;
    },
  };
  return { proto, made };
}

const reported = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('releaseCancelledAnimations', () => {
  it.each([
    { what: 'a cancelled animation leaves its timeline', steps: ['cancel'], keeps: false },
    { what: 'a finished animation keeps it', steps: ['finish'], keeps: true },
    { what: 'a running animation keeps it', steps: [], keeps: true },
    {
      what: 'one played again before its cancel is reported keeps it',
      steps: ['cancel', 'play'],
      keeps: true,
    },
    { what: 'one finished, then cancelled, leaves it', steps: ['finish', 'cancel'], keeps: false },
  ])('$what', async ({ steps, keeps }) => {
    const { proto, made } = fakeElements();
    releaseCancelledAnimations(proto);
    const animation = proto.animate() as unknown as FakeAnimation;
    for (const step of steps) (animation[step as 'cancel' | 'play' | 'finish'] as () => void)();
    await reported();
    expect(made).toEqual([animation]);
    expect(animation.timeline).toBe(keeps ? timeline : null);
  });

  it('puts the original back, and leaves a document without animate() alone', () => {
    const { proto } = fakeElements();
    const original = proto.animate;
    const restore = releaseCancelledAnimations(proto);
    expect(proto.animate).not.toBe(original);
    restore();
    expect(proto.animate).toBe(original);

    const bare: { animate?: Element['animate'] } = {};
    releaseCancelledAnimations(bare)();
    expect(bare.animate).toBeUndefined();
  });
});
