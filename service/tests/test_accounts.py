"""Account ids the store hands out: 10000 is the chat's system contact and never an
account's."""
import os
import shutil
import sqlite3
import tempfile
import unittest

from habiro_service.store import Store


class ReservedIdsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="habiro-accounts-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.path = os.path.join(self.tmp, "habiro.db")
        self.store = Store(self.path)
        self.store.initialise()

    def next_id_after(self, last):
        """The store as if `last` were the id of its newest account."""
        conn = sqlite3.connect(self.path)
        with conn:
            conn.execute("UPDATE sqlite_sequence SET seq = ? WHERE name = 'users'", (last,))
        conn.close()

    def test_the_system_contacts_id_is_skipped(self):
        first = self.store.create_user("first", "secret12")
        self.assertGreater(first, 0)
        self.next_id_after(9998)
        self.assertEqual(self.store.create_user("just before", "secret12"), 9999)
        self.assertEqual(self.store.create_user("would be 10000", "secret12"), 10001)
        self.assertEqual(self.store.create_user("after", "secret12"), 10002)
        self.assertIsNone(self.store.authenticate_id(10000, "secret12"))
        self.assertEqual(self.store.authenticate_name("would be 10000", "secret12"),
                         (10001, "would be 10000"))


if __name__ == "__main__":
    unittest.main()
