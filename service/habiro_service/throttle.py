"""Shares of the service that requests must take before they may cost much: a byte
budget for large request bodies and a rate gate per client address.

Both are used from the worker threads at once; each guards itself with its own lock."""
import collections
import contextlib
import threading
import time


class Budget:
    """A number of bytes that requests hold while they read and work on their bodies."""

    def __init__(self, capacity: int):
        self.capacity = capacity
        self._used = 0
        self._changed = threading.Condition()

    @contextlib.contextmanager
    def hold(self, amount: int, wait: float):
        """Yields True while `amount` bytes are held, after waiting at most `wait`
        seconds for them; yields False (and holds nothing) when they did not come free.
        Nothing is needed for an amount of 0."""
        granted = amount <= 0 or self._take(amount, wait)
        try:
            yield granted
        finally:
            if granted and amount > 0:
                with self._changed:
                    self._used -= amount
                    self._changed.notify_all()

    def _take(self, amount, wait):
        if amount > self.capacity:
            return False
        deadline = time.monotonic() + wait
        with self._changed:
            while self._used + amount > self.capacity:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return False
                self._changed.wait(remaining)
            self._used += amount
            return True


class RateGate:
    """Token buckets: one per client address (`burst` requests at once, then one every
    `every` seconds) and one for all addresses together (`total_burst`, then one every
    `total_every` seconds). Addresses not seen for a while are forgotten, at most
    `max_addresses` are kept (the longest unseen go first)."""

    def __init__(self, burst, every, total_burst, total_every, max_addresses=10_000):
        self._burst, self._every = burst, every
        self._total_burst, self._total_every = total_burst, total_every
        self._max_addresses = max_addresses
        self._buckets = collections.OrderedDict()   # address -> (tokens, time)
        self._total = (float(total_burst), time.monotonic())
        self._lock = threading.Lock()

    @staticmethod
    def _refill(bucket, burst, every, now):
        tokens, then = bucket
        return min(float(burst), tokens + (now - then) / every)

    def allow(self, address: str) -> bool:
        """True, taking a token of the address and of the total, when both have one."""
        now = time.monotonic()
        with self._lock:
            bucket = self._buckets.pop(address, (float(self._burst), now))
            tokens = self._refill(bucket, self._burst, self._every, now)
            total = self._refill(self._total, self._total_burst, self._total_every, now)
            allowed = tokens >= 1.0 and total >= 1.0
            if allowed:
                tokens -= 1.0
                total -= 1.0
            self._total = (total, now)
            # Most recently seen last; a full bucket tells nothing and is not kept.
            if tokens < self._burst:
                self._buckets[address] = (tokens, now)
            while len(self._buckets) > self._max_addresses:
                self._buckets.popitem(last=False)
            return allowed
