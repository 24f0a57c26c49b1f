#!/usr/bin/env python3
# The baseline of bench_media_scan: walks a folder with os.scandir (stat of every entry, hidden
# entries left out, links not followed into folders), names a content type and a media kind from
# the extension, and inserts the rows the metadata index stores into a fresh SQLite file (the
# same table, one transaction). Usage: scandir_index.py FOLDER DATABASE
import os
import sqlite3
import sys

TYPES = {
    "mov": ("com.apple.quicktime-movie", "Movie"), "mp4": ("public.mpeg-4", "Movie"),
    "wav": ("com.microsoft.waveform-audio", "Movie"), "png": ("public.png", "Image"),
    "jpg": ("public.jpeg", "Image"), "gif": ("com.compuserve.gif", "GIF"),
    "pdf": ("com.adobe.pdf", "PDF"), "txt": ("public.plain-text", "Text"),
    "fs": ("public.data", "ISF Generator"), "bin": ("public.data", None),
}


def walk(folder, rows):
    with os.scandir(folder) as it:
        for e in it:
            if e.name.startswith("."):
                continue
            st = e.stat(follow_symlinks=False)
            is_dir = e.is_dir(follow_symlinks=False)
            if is_dir:
                ctype, kind = "public.folder", "Folder"
            else:
                ext = e.name.rsplit(".", 1)[1].lower() if "." in e.name[1:] else ""
                ctype, kind = TYPES.get(ext, ("public.data", None))
            rows.append((e.path, folder, e.name, ctype, int(is_dir), 0 if is_dir else st.st_size,
                         st.st_mtime, st.st_ctime, kind))
            if is_dir:
                walk(e.path, rows)


def main():
    folder, database = os.path.abspath(sys.argv[1]), sys.argv[2]
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(database + suffix):
            os.remove(database + suffix)
    db = sqlite3.connect(database)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA synchronous = NORMAL")
    db.execute("CREATE TABLE items (path TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL, "
               "content_type TEXT, is_dir INTEGER NOT NULL, size INTEGER, mtime REAL, ctime REAL, "
               "mirx_kind TEXT, width REAL, height REAL, duration REAL, keywords TEXT, extra TEXT) WITHOUT ROWID")
    db.execute("CREATE INDEX items_parent ON items(parent)")
    rows = []
    walk(folder, rows)
    with db:
        db.executemany("INSERT INTO items (path, parent, name, content_type, is_dir, size, mtime, ctime, mirx_kind) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.close()
    print(len(rows))


if __name__ == "__main__":
    main()
