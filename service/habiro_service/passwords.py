"""Salted PBKDF2 password hashes.

A stored hash reads "pbkdf2_sha256$<iterations>$<salt hex>$<hash hex>", so the work
factor can be raised later without invalidating the hashes already stored. Passwords are
hashed as the UTF-8 bytes of their Unicode text: a password typed in the program (sent
as GBK) and the same password typed in a page (sent as UTF-8) give the same hash.
"""
import hashlib
import hmac
import os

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
