"""The service's one SQLite database: accounts, web sessions, the users' designs, the
sample rooms and floor plans, anonymous visits and the usage posts.

Each thread keeps one connection of its own (the service's worker threads are a fixed
few), so request threads share nothing but the file. Writes run in one IMMEDIATE transaction each and are committed before the
caller answers its client; with the WAL journal a killed service keeps every write it
acknowledged and loses only transactions that were still open. Texts are stored as
Unicode, whatever code page they arrived in.

The database holds the password hashes and the users' designs: its files are made
readable by the service's user only.
"""
import contextlib
import hashlib
import hmac
import os
import secrets
import sqlite3
import threading
import time

from . import limits
from .passwords import VerifiedKeys, burn_time, hash_password

SCHEMA_VERSION = 1
SESSION_SECONDS = 30 * 24 * 3600
# A chat token proves one web login to the chat server, once, within this time.
CHAT_TOKEN_SECONDS = 300
# Added to databases of the first schema as they are opened: nothing in them changes.
CHAT_SCHEMA = """
CREATE TABLE IF NOT EXISTS chat_tokens (
    token_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    created_at REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS chat_tokens_by_age ON chat_tokens(created_at);
CREATE TABLE IF NOT EXISTS chat_passes (
    pass_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    session_hash TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS chat_passes_by_session ON chat_passes(session_hash);
CREATE TABLE IF NOT EXISTS chat_guests (
    user_id INTEGER PRIMARY KEY,
    key_hash TEXT NOT NULL,
    name TEXT NOT NULL
);
"""

# Ids no account gets: 10000 is the chat's system contact, whose messages the program
# shows as system messages.
RESERVED_USER_IDS = frozenset({10000})

SCHEMA = f"""
CREATE TABLE users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created_at REAL NOT NULL
);
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at REAL NOT NULL
);
CREATE TABLE designs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner INTEGER NOT NULL REFERENCES users(id),
    name TEXT NOT NULL,
    data TEXT NOT NULL,
    area REAL NOT NULL,
    height REAL NOT NULL,
    price REAL NOT NULL,
    product_list TEXT NOT NULL,
    picture BLOB,
    created_at REAL NOT NULL,
    updated_at REAL NOT NULL
);
CREATE INDEX designs_by_owner ON designs(owner, updated_at);
CREATE TABLE samples (
    kind TEXT NOT NULL CHECK (kind IN ('modelroom', 'house')),
    id INTEGER NOT NULL,
    name TEXT NOT NULL,
    data TEXT NOT NULL,
    PRIMARY KEY (kind, id)
);
CREATE TABLE anonymous_visits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_type TEXT NOT NULL,
    created_at REAL NOT NULL
);
CREATE TABLE usage_posts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    received_at REAL NOT NULL,
    login_time TEXT NOT NULL,
    logout_time TEXT NOT NULL,
    mac TEXT NOT NULL,
    version TEXT NOT NULL,
    data TEXT NOT NULL
);
CREATE TABLE usage_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    post_id INTEGER NOT NULL REFERENCES usage_posts(id),
    user_id INTEGER NOT NULL,
    region_type INTEGER NOT NULL,
    operate_group INTEGER NOT NULL,
    operate_type INTEGER NOT NULL,
    objects TEXT NOT NULL
);
INSERT INTO sqlite_sequence (name, seq) VALUES ('designs', {limits.USER_DESIGN_ID_BASE - 1});
"""


class NameTaken(Exception):
    pass


class NotOwner(Exception):
    """The design id names no design of this user (someone else's, or none)."""


def _token_hash(token: str) -> str:
    return hashlib.sha256(token.encode("ascii", "replace")).hexdigest()


# The database file and the journal files SQLite keeps beside it (made with the
# database file's mode).
_DATABASE_FILES = ("", "-wal", "-shm", "-journal")


class Store:
    def __init__(self, path):
        self.path = str(path)
        self.verified = VerifiedKeys()
        self._local = threading.local()

    # -- connections and transactions ---------------------------------------------------

    def _connect(self):
        conn = sqlite3.connect(self.path, timeout=30, isolation_level=None)
        conn.row_factory = sqlite3.Row
        conn.execute("PRAGMA foreign_keys = ON")
        # With the write-ahead log, NORMAL syncs the disk at checkpoints instead of at
        # every commit: a killed service still loses no acknowledged write (the log is
        # written before the commit returns), and the writes, which queue on one lock,
        # no longer each wait for the disk.
        conn.execute("PRAGMA synchronous = NORMAL")
        return conn

    def _connection(self):
        """The calling thread's connection, made when it first needs one (and closed
        when the thread ends)."""
        conn = getattr(self._local, "conn", None)
        if conn is None:
            conn = self._local.conn = self._connect()
        return conn

    def _forget_connection(self):
        conn = getattr(self._local, "conn", None)
        self._local.conn = None
        if conn is not None:
            conn.close()

    @contextlib.contextmanager
    def _read(self):
        # Autocommit: each statement reads in a transaction of its own, which ends
        # when its cursor is used up or dropped.
        yield self._connection()

    @contextlib.contextmanager
    def _write(self):
        # IMMEDIATE takes the write lock at once, so two saves queue on the busy
        # time-out instead of failing when the second one tries to upgrade its lock.
        conn = self._connection()
        conn.execute("BEGIN IMMEDIATE")
        try:
            yield conn
            conn.execute("COMMIT")
        except BaseException:
            try:
                if conn.in_transaction:
                    conn.execute("ROLLBACK")
            except sqlite3.Error:
                # A connection that cannot even roll back is not used again.
                self._forget_connection()
            raise

    def _restrict_files(self):
        """Makes a new database file with mode 0600 before SQLite creates it with the
        umask's mode, and takes other users' access from the files already there."""
        try:
            os.close(os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600))
        except FileExistsError:
            pass
        for suffix in _DATABASE_FILES:
            try:
                os.chmod(self.path + suffix, 0o600)
            except FileNotFoundError:
                pass

    def initialise(self) -> bool:
        """Creates the schema in a new file; True when the database was new."""
        self._restrict_files()
        conn = self._connect()
        try:
            conn.execute("PRAGMA journal_mode = WAL")
            version = conn.execute("PRAGMA user_version").fetchone()[0]
            if version == SCHEMA_VERSION:
                self._add_chat_schema(conn)
                return False
            if version != 0:
                raise RuntimeError(f"database schema {version} is not {SCHEMA_VERSION}")
            # executescript() would commit on its own; the statements run one by one so
            # that the schema and its version appear together or not at all.
            conn.execute("BEGIN IMMEDIATE")
            for statement in SCHEMA.split(";"):
                if statement.strip():
                    conn.execute(statement)
            conn.execute(f"PRAGMA user_version = {SCHEMA_VERSION}")
            conn.execute("COMMIT")
            self._add_chat_schema(conn)
            return True
        finally:
            conn.close()

    @staticmethod
    def _add_chat_schema(conn):
        conn.execute("BEGIN IMMEDIATE")
        for statement in CHAT_SCHEMA.split(";"):
            if statement.strip():
                conn.execute(statement)
        conn.execute("COMMIT")

    # -- accounts -----------------------------------------------------------------------

    def create_user(self, name: str, password: str) -> int:
        password_hash = hash_password(password)
        try:
            with self._write() as conn:
                # The chat's system contact has its own id: the account that would get it
                # gets the next one.
                row = conn.execute(
                    "SELECT seq FROM sqlite_sequence WHERE name = 'users'").fetchone()
                if row is not None and row[0] + 1 in RESERVED_USER_IDS:
                    conn.execute("UPDATE sqlite_sequence SET seq = ? WHERE name = 'users'",
                                 (row[0] + 1,))
                cur = conn.execute(
                    "INSERT INTO users (name, password_hash, created_at) VALUES (?, ?, ?)",
                    (name, password_hash, time.time()))
                return cur.lastrowid
        except sqlite3.IntegrityError:
            raise NameTaken(name) from None

    def authenticate_name(self, name: str, password: str):
        """(id, name) of the account with this name and password, or None."""
        with self._read() as conn:
            row = conn.execute("SELECT id, name, password_hash FROM users WHERE name = ?",
                               (name,)).fetchone()
        if row is None:
            burn_time(password)
            return None
        if not self.verified.verify(row["id"], password, row["password_hash"]):
            return None
        return row["id"], row["name"]

    def authenticate_id(self, user_id: int, password: str):
        """(id, name) when the id names an account with this password, else None."""
        if not limits.is_int32(user_id) or user_id <= 0:
            burn_time(password)
            return None
        with self._read() as conn:
            row = conn.execute("SELECT id, name, password_hash FROM users WHERE id = ?",
                               (user_id,)).fetchone()
        if row is None:
            burn_time(password)
            return None
        if not self.verified.verify(row["id"], password, row["password_hash"]):
            return None
        return row["id"], row["name"]

    # -- web sessions -------------------------------------------------------------------

    def new_session(self, user_id: int) -> str:
        """A fresh random cookie token; only its hash is stored."""
        token = secrets.token_urlsafe(32)
        now = time.time()
        with self._write() as conn:
            conn.execute("DELETE FROM sessions WHERE created_at < ?", (now - SESSION_SECONDS,))
            conn.execute("INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)",
                         (_token_hash(token), user_id, now))
        return token

    def end_session(self, token: str) -> None:
        """Forgets the session of token (nothing for an unknown one)."""
        if not token or len(token) > 128:
            return
        with self._write() as conn:
            conn.execute("DELETE FROM sessions WHERE token_hash = ?", (_token_hash(token),))
            conn.execute("DELETE FROM chat_passes WHERE session_hash = ?", (_token_hash(token),))

    def session_user(self, token: str):
        """(id, name) of the session's user, or None for an unknown or expired token."""
        if not token or len(token) > 128:
            return None
        with self._read() as conn:
            row = conn.execute(
                "SELECT users.id, users.name FROM sessions JOIN users ON users.id = sessions.user_id"
                " WHERE token_hash = ? AND sessions.created_at >= ?",
                (_token_hash(token), time.time() - SESSION_SECONDS)).fetchone()
        return (row["id"], row["name"]) if row else None

    # -- chat tokens --------------------------------------------------------------------

    def new_chat_token(self, user_id: int, name: str) -> str:
        """A fresh random token for one chat login of user_id (an account's id, or a
        guest identity's below 0); only its hash is stored."""
        token = secrets.token_urlsafe(24)
        now = time.time()
        with self._write() as conn:
            conn.execute("DELETE FROM chat_tokens WHERE created_at < ?", (now - CHAT_TOKEN_SECONDS,))
            conn.execute("INSERT INTO chat_tokens (token_hash, user_id, name, created_at)"
                         " VALUES (?, ?, ?, ?)", (_token_hash(token), user_id, name, now))
        return token

    def take_chat_token(self, user_id: int, token: str):
        """The name of the identity when the token was issued for user_id and has not
        expired, else None. A token is taken once: a second use finds nothing."""
        if not token or len(token) > 128:
            return None
        with self._write() as conn:
            row = conn.execute("SELECT user_id, name, created_at FROM chat_tokens WHERE token_hash = ?",
                               (_token_hash(token),)).fetchone()
            if row is None or row["user_id"] != user_id:
                return None
            conn.execute("DELETE FROM chat_tokens WHERE token_hash = ?", (_token_hash(token),))
        if row["created_at"] < time.time() - CHAT_TOKEN_SECONDS:
            return None
        return row["name"]

    def new_chat_pass(self, user_id: int, session_token: str) -> str:
        """A random pass that gets user_id further chat tokens for as long as the web
        session of session_token lives: a page login gives it to the program, which
        does not know the password. Ending the session revokes it; only its hash is
        stored."""
        chat_pass = secrets.token_urlsafe(24)
        now = time.time()
        with self._write() as conn:
            # Passes of sessions that have gone (expired or ended) go with them.
            conn.execute("DELETE FROM chat_passes WHERE session_hash NOT IN"
                         " (SELECT token_hash FROM sessions WHERE created_at >= ?)",
                         (now - SESSION_SECONDS,))
            conn.execute("INSERT INTO chat_passes (pass_hash, user_id, session_hash)"
                         " VALUES (?, ?, ?)", (_token_hash(chat_pass), user_id, _token_hash(session_token)))
        return chat_pass

    def chat_pass_user(self, user_id: int, chat_pass: str):
        """(id, name) when chat_pass was issued for user_id and its web session still
        lives, else None."""
        if not chat_pass or len(chat_pass) > 128:
            return None
        with self._read() as conn:
            row = conn.execute(
                "SELECT users.id, users.name FROM chat_passes"
                " JOIN sessions ON sessions.token_hash = chat_passes.session_hash"
                " JOIN users ON users.id = sessions.user_id"
                " WHERE chat_passes.pass_hash = ? AND chat_passes.user_id = ?"
                " AND sessions.user_id = ? AND sessions.created_at >= ?",
                (_token_hash(chat_pass), user_id, user_id, time.time() - SESSION_SECONDS)).fetchone()
        return (row["id"], row["name"]) if row else None

    def new_guest(self):
        """(id, name, key) of a new guest identity: ids below 0, never given twice; the
        key (only its hash is stored) names the identity again for its next chat login."""
        visit = self.new_anonymous_visit("chat")
        user_id, name = -(visit + 1), f"游客{visit}"
        key = secrets.token_urlsafe(24)
        with self._write() as conn:
            conn.execute("INSERT OR REPLACE INTO chat_guests (user_id, key_hash, name)"
                         " VALUES (?, ?, ?)", (user_id, _token_hash(key), name))
        return user_id, name, key

    def guest_with_key(self, user_id: int, key: str):
        """The name of guest identity user_id when key is its key, else None."""
        if not key or len(key) > 128:
            return None
        with self._read() as conn:
            row = conn.execute("SELECT key_hash, name FROM chat_guests WHERE user_id = ?",
                               (user_id,)).fetchone()
        if row is None or not hmac.compare_digest(row["key_hash"], _token_hash(key)):
            return None
        return row["name"]

    # -- the users' designs -------------------------------------------------------------

    def save_design(self, owner: int, design_id, name: str, data: str, area: float,
                    height: float, price: float, product_list: str, picture: bytes) -> int:
        """Overwrites the owner's design design_id, or stores a new one when design_id is
        None. An empty picture keeps the one stored before. Answers the design's id."""
        now = time.time()
        with self._write() as conn:
            if design_id is None:
                cur = conn.execute(
                    "INSERT INTO designs (owner, name, data, area, height, price, product_list,"
                    " picture, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    (owner, name, data, area, height, price, product_list, picture or None,
                     now, now))
                return cur.lastrowid
            row = conn.execute("SELECT owner FROM designs WHERE id = ?", (design_id,)).fetchone()
            if row is None or row["owner"] != owner:
                raise NotOwner(design_id)
            conn.execute(
                "UPDATE designs SET data = ?, area = ?, height = ?, price = ?, product_list = ?,"
                " picture = COALESCE(?, picture), updated_at = ?,"
                " name = CASE WHEN ? = '' THEN name ELSE ? END WHERE id = ?",
                (data, area, height, price, product_list, picture or None, now, name, name,
                 design_id))
            return design_id

    def owned_design(self, owner: int, design_id: int):
        """The owner's design row (id, name, data, ...), or None."""
        if not limits.is_int32(design_id):
            return None
        with self._read() as conn:
            return conn.execute(
                "SELECT id, name, data, area, height, price, updated_at FROM designs"
                " WHERE id = ? AND owner = ?", (design_id, owner)).fetchone()

    def latest_design(self, owner: int):
        with self._read() as conn:
            return conn.execute(
                "SELECT id, name, data FROM designs WHERE owner = ?"
                " ORDER BY updated_at DESC, id DESC LIMIT 1", (owner,)).fetchone()

    def list_designs(self, owner: int):
        with self._read() as conn:
            return conn.execute(
                "SELECT id, name, area, price, updated_at, picture IS NOT NULL AS has_picture"
                " FROM designs WHERE owner = ? ORDER BY updated_at DESC, id DESC",
                (owner,)).fetchall()

    def design_picture(self, owner: int, design_id: int):
        if not limits.is_int32(design_id):
            return None
        with self._read() as conn:
            row = conn.execute("SELECT picture FROM designs WHERE id = ? AND owner = ?",
                               (design_id, owner)).fetchone()
        return row["picture"] if row and row["picture"] else None

    # -- sample rooms and floor plans ---------------------------------------------------

    def put_samples(self, samples) -> None:
        """Makes the stored samples those of the list of (kind, id, name, data): the
        designs file is their one source."""
        with self._write() as conn:
            conn.execute("DELETE FROM samples")
            conn.executemany("INSERT INTO samples (kind, id, name, data) VALUES (?, ?, ?, ?)",
                             samples)

    def sample(self, kind: str, sample_id: int):
        if not limits.is_int32(sample_id):
            return None
        with self._read() as conn:
            return conn.execute("SELECT id, name, data FROM samples WHERE kind = ? AND id = ?",
                                (kind, sample_id)).fetchone()

    def list_samples(self, kind: str):
        with self._read() as conn:
            return conn.execute("SELECT id, name FROM samples WHERE kind = ? ORDER BY id",
                                (kind,)).fetchall()

    # -- anonymous visits and usage -----------------------------------------------------

    def new_anonymous_visit(self, user_type: str) -> int:
        with self._write() as conn:
            cur = conn.execute("INSERT INTO anonymous_visits (user_type, created_at) VALUES (?, ?)",
                               (user_type, time.time()))
            return cur.lastrowid

    def store_usage(self, settings: dict, data: str, records) -> int:
        """One usage post with its records [(user_id, region, group, type, objects)]."""
        with self._write() as conn:
            cur = conn.execute(
                "INSERT INTO usage_posts (received_at, login_time, logout_time, mac, version, data)"
                " VALUES (?, ?, ?, ?, ?, ?)",
                (time.time(), settings["login_time"], settings["logout_time"], settings["mac"],
                 settings["version"], data))
            post_id = cur.lastrowid
            conn.executemany(
                "INSERT INTO usage_records (post_id, user_id, region_type, operate_group,"
                " operate_type, objects) VALUES (?, ?, ?, ?, ?, ?)",
                [(post_id, *record) for record in records])
            return post_id
