// Local values of the controls the user moves. A poll does not overwrite such a control while it is
// pressed, and after its release not until the host reports the value sent or the time runs out,
// so a slider never jumps back under the finger.

export const HOLD_MS = 2000;

export class ControlHolds {
  // now: a clock in milliseconds.
  constructor(now = () => performance.now(), holdMs = HOLD_MS) {
    this.now = now;
    this.holdMs = holdMs;
    this.holds = new Map();
  }

  // The pointer went down on the control.
  press(name, value) {
    this.holds.set(name, { value, pressed: true, sent: undefined, matches: null, until: Infinity });
  }

  // The control shows a new value (dragged, or changed by keyboard).
  move(name, value) {
    const hold = this.holds.get(name);
    if (hold) {
      hold.value = value;
      if (!hold.pressed) {
        hold.until = this.now() + this.holdMs;
      }
    } else {
      this.holds.set(name, {
        value, pressed: false, sent: undefined, matches: null, until: this.now() + this.holdMs,
      });
    }
  }

  // The pointer went up; the value stays until the time runs out or a value is sent.
  lift(name) {
    const hold = this.holds.get(name);
    if (hold && hold.pressed) {
      hold.pressed = false;
      hold.until = this.now() + this.holdMs;
    }
  }

  // The value was sent to the host; matches(hostValue, sent) tells when the host reports it.
  sent(name, value, matches) {
    const hold = this.holds.get(name) ?? { pressed: false };
    this.holds.set(name, {
      value, pressed: hold.pressed, sent: value, matches, until: this.now() + this.holdMs,
    });
  }

  // What the control shows for the host's value.
  shown(name, hostValue) {
    const hold = this.holds.get(name);
    if (!hold) {
      return hostValue;
    }
    if (hold.pressed) {
      return hold.value;
    }
    const reported = hold.matches !== null && hold.matches(hostValue, hold.sent);
    if (reported || this.now() >= hold.until) {
      this.holds.delete(name);
      return hostValue;
    }
    return hold.value;
  }

  held(name) {
    return this.holds.has(name);
  }
}
