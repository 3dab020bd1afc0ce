"""What the service needs before it answers: the database, the demo account, the
catalogue content and the sample rooms and floor plans."""
import json
import logging
import os
import secrets
import subprocess
import sys

from . import limits
from .catalogue import Catalogue
from .server import App
from .store import Store

log = logging.getLogger("habiro.startup")

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATOR = os.path.join(SERVICE_DIR, "content", "make_catalogue.py")
DESIGNS_FILE = os.path.join(SERVICE_DIR, "content", "designs.json")
DATABASE_NAME = "habiro.db"

DEMO_USER = "demo@habiro.local"
DEMO_PASSWORD = "demo1234"


def prepare(data_dir, designs_file=DESIGNS_FILE, out=sys.stdout) -> App:
    os.makedirs(data_dir, exist_ok=True)
    store = Store(os.path.join(data_dir, DATABASE_NAME))
    if store.initialise():
        store.create_user(DEMO_USER, DEMO_PASSWORD)
        # Told once, when the account is made, so that a first run can be tried at once.
        print(f"DEMO {DEMO_USER} {DEMO_PASSWORD}", file=out, flush=True)
    content_dir = os.path.join(data_dir, "content")
    if not os.path.exists(os.path.join(content_dir, "catalogue.json")):
        make_content(content_dir)
    catalogue = Catalogue.load(content_dir)
    log.info("catalogue: %d items", len(catalogue.items))
    samples = read_samples(designs_file)
    if samples is not None:
        store.put_samples(samples)
        log.info("sample rooms and floor plans: %d", len(samples))
    return App(store, catalogue, chat_key(data_dir))


CHAT_KEY_FILE = "chat_server.key"


def chat_key(data_dir):
    """The key the chat server proves itself with: made once, readable by the
    service's user only; the chat server reads it from the same data folder."""
    path = os.path.join(data_dir, CHAT_KEY_FILE)
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
    except FileExistsError:
        with open(path, encoding="ascii") as file:
            return file.read().strip()
    key = secrets.token_hex(32)
    with os.fdopen(fd, "w", encoding="ascii") as file:
        file.write(key + "\n")
    return key


def make_content(content_dir):
    if not os.path.exists(GENERATOR):
        log.warning("no catalogue generator at %s; the catalogue stays empty", GENERATOR)
        return
    log.info("making the catalogue content in %s", content_dir)
    # The generator's output goes to our diagnostics: stdout carries only our own lines.
    result = subprocess.run([sys.executable, GENERATOR, "--out", content_dir],
                            stdin=subprocess.DEVNULL, stdout=sys.stderr, check=False)
    if result.returncode != 0:
        log.warning("the catalogue generator failed with exit code %d", result.returncode)


def read_samples(path):
    """[(kind, id, name, design)] from the designs file, or None when there is none."""
    try:
        with open(path, encoding="utf-8") as file:
            entries = json.load(file)
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as error:
        log.warning("designs file %s cannot be read (%s)", path, error)
        return None
    if not isinstance(entries, list):
        log.warning("designs file %s is not a list", path)
        return None
    samples, seen = [], set()
    for entry in entries:
        try:
            kind, sample_id = entry["kind"], entry["id"]
            name, design = entry["name"], entry["design"]
            if kind not in ("modelroom", "house") or (kind, sample_id) in seen:
                raise ValueError("kind")
            if not (limits.is_int32(sample_id) and 0 <= sample_id < limits.USER_DESIGN_ID_BASE):
                raise ValueError("id")
            if not isinstance(name, str) or not isinstance(design, str):
                raise ValueError("texts")
            limits.check_design_string(design)
        except (KeyError, TypeError, ValueError):
            log.warning("designs file entry left out: %.120r", entry)
            continue
        seen.add((kind, sample_id))
        samples.append((kind, sample_id, name, design))
    return samples
