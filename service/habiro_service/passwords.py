"""Salted PBKDF2 password hashes, and a short-lived memory of the passwords verified
against them.

A stored hash reads "pbkdf2_sha256$<iterations>$<salt hex>$<hash hex>", so the work
factor can be raised later without invalidating the hashes already stored. Passwords are
hashed as the UTF-8 bytes of their Unicode text: a password typed in the program (sent
as GBK) and the same password typed in a page (sent as UTF-8) give the same hash.
"""
import collections
import hashlib
import hmac
import os
import threading
import time

ALGORITHM = "pbkdf2_sha256"
ITERATIONS = 200_000
SALT_BYTES = 16

# Verified against when the user does not exist, so that a wrong name costs as much
# time as a wrong password and the answer time does not tell which names exist.
_DUMMY = None


def hash_password(password: str, iterations: int = ITERATIONS) -> str:
    salt = os.urandom(SALT_BYTES)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations)
    return f"{ALGORITHM}${iterations}${salt.hex()}${digest.hex()}"


# hashlib's PBKDF2 runs without the interpreter lock, so the worker threads' hashes go on
# side by side on every core (200 first logins at once are as many hashes in parallel as
# there are workers), and a hash does not hold up the other requests' Python code.
def verify_password(password: str, stored: str) -> bool:
    try:
        algorithm, iterations, salt_hex, digest_hex = stored.split("$")
        if algorithm != ALGORITHM:
            return False
        iterations = int(iterations)
        salt = bytes.fromhex(salt_hex)
        expected = bytes.fromhex(digest_hex)
    except ValueError:
        return False
    digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations)
    return hmac.compare_digest(digest, expected)


def burn_time(password: str) -> None:
    """Spends the time of one verification for a user that does not exist."""
    global _DUMMY
    if _DUMMY is None:
        _DUMMY = hash_password("not a password")
    verify_password(password, _DUMMY)


class VerifiedKeys:
    """Answers verify_password for a (stored hash, password) pair that verified within
    the last `lifetime` seconds without hashing again: the program sends its password
    with every call, and 200,000 rounds on each would cap the service at a few dozen
    calls per second.

    Only pairs that verified are remembered, so a wrong password always costs the full
    hash. What is kept is a keyed digest (a key made at start, never stored) of the
    account, its stored hash and the password, never the password: a memory dump tells
    nothing that a guess would not have to pay the hash for. The stored hash is part of
    the digest, so a changed password (a new hash, with a new salt) never matches an
    earlier entry. Entries expire `lifetime` seconds after their verification, however
    often they are used; at most `capacity` are kept, the oldest going first.
    Used by the worker threads at once."""

    def __init__(self, lifetime=300.0, capacity=10_000):
        self.lifetime = lifetime
        self.capacity = capacity
        self._key = os.urandom(32)
        self._expiry = collections.OrderedDict()   # digest -> monotonic expiry time
        self._lock = threading.Lock()

    def _digest(self, account, stored: str, password: str) -> bytes:
        message = b"\0".join((str(account).encode("ascii"), stored.encode("ascii", "replace"),
                              password.encode("utf-8", "surrogatepass")))
        return hmac.new(self._key, message, hashlib.sha256).digest()

    def verify(self, account, password: str, stored: str) -> bool:
        digest = self._digest(account, stored, password)
        now = time.monotonic()
        with self._lock:
            expiry = self._expiry.get(digest)
            if expiry is not None:
                if expiry > now:
                    return True
                del self._expiry[digest]
        if not verify_password(password, stored):
            return False
        with self._lock:
            self._expiry.pop(digest, None)
            self._expiry[digest] = now + self.lifetime
            while self._expiry and next(iter(self._expiry.values())) <= now:
                self._expiry.popitem(last=False)
            while len(self._expiry) > self.capacity:
                self._expiry.popitem(last=False)
        return True
