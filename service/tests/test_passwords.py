"""Password checks of the store: which logins pay the full hash and which are answered
from the memory of verified keys."""
import os
import shutil
import sqlite3
import tempfile
import unittest
from unittest import mock

from habiro_service import passwords
from habiro_service.store import Store


class VerifiedKeysTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="habiro-passwords-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.store = Store(os.path.join(self.tmp, "habiro.db"))
        self.store.initialise()
        self.user_id = self.store.create_user("张三", "secret12")
        self.hashes = 0
        real = passwords.verify_password

        def counted(password, stored):
            self.hashes += 1
            return real(password, stored)

        patcher = mock.patch.object(passwords, "verify_password", counted)
        patcher.start()
        self.addCleanup(patcher.stop)
        self.clock = 1000.0
        clock = mock.patch.object(passwords.time, "monotonic", lambda: self.clock)
        clock.start()
        self.addCleanup(clock.stop)

    def logins(self, *attempts):
        """(hashes paid, answers) for a series of logins by name or by id."""
        before = self.hashes
        answers = []
        for by, password in attempts:
            if by == "name":
                user = self.store.authenticate_name("张三", password)
            else:
                user = self.store.authenticate_id(self.user_id, password)
            answers.append(user is not None)
        return self.hashes - before, answers

    def test_which_logins_pay_the_hash(self):
        self.assertEqual(self.logins(("name", "secret12"), ("name", "secret12"), ("id", "secret12")),
                         (1, [True, True, True]))
        # Wrong passwords are never remembered, each one costs the hash.
        self.assertEqual(self.logins(("id", "secret13"), ("id", "secret13"), ("name", "wrong")),
                         (3, [False, False, False]))
        self.assertEqual(self.logins(("id", "secret12")), (0, [True]))
        # A verified key lives a few minutes from its verification, used or not.
        self.clock += self.store.verified.lifetime + 1
        self.assertEqual(self.logins(("id", "secret12"), ("id", "secret12")), (1, [True, True]))

    def test_a_changed_password_is_verified_anew(self):
        self.assertEqual(self.logins(("id", "secret12")), (1, [True]))
        conn = sqlite3.connect(self.store.path)
        conn.execute("UPDATE users SET password_hash = ? WHERE id = ?",
                     (passwords.hash_password("newsecret"), self.user_id))
        conn.commit()
        conn.close()
        self.assertEqual(self.logins(("id", "secret12"), ("id", "newsecret"), ("id", "newsecret")),
                         (2, [False, True, True]))

    def test_the_memory_holds_no_password(self):
        self.logins(("id", "secret12"))
        remembered = b"".join(self.store.verified._expiry)
        self.assertEqual(len(remembered), 32)
        self.assertNotIn(b"secret12", remembered)
        # Keyed: another start remembers the same login under another key.
        other = passwords.VerifiedKeys()
        conn = sqlite3.connect(self.store.path)
        stored = conn.execute("SELECT password_hash FROM users").fetchone()[0]
        conn.close()
        other.verify(self.user_id, "secret12", stored)
        self.assertNotEqual(b"".join(other._expiry), remembered)


if __name__ == "__main__":
    unittest.main()
