#!/usr/bin/env python3
"""Writes one local-storage item of the application's page before the program first starts, the
way WebKitGTK keeps them: an SQLite file per origin whose ItemTable holds each value as UTF-16LE
text. Used by the sandbox to hand the page settings that a user would otherwise type in.

    seed-local-storage.py DATA-FOLDER KEY VALUE

DATA-FOLDER is the application's data folder ($XDG_DATA_HOME/<identifier>); the page's origin
is the application's own scheme, vamoli://localhost.
"""
import os
import sqlite3
import sys

data, key, value = sys.argv[1:4]
folder = os.path.join(data, "webview", "localstorage")
os.makedirs(folder, mode=0o700, exist_ok=True)
db = sqlite3.connect(os.path.join(folder, "vamoli_localhost_0.localstorage"))
db.execute("CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)")
db.execute("INSERT INTO ItemTable (key, value) VALUES (?, ?)", (key, value.encode("utf-16-le")))
db.commit()
db.close()
