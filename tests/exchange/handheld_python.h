// A reader and writer of the handheld folder's files written apart from the
// program, in Python with struct: it plays a person editing the handheld
// between two synchronisations. Each call runs one command (dump, append,
// delete, edit) on one database file under the file's lock, and answers in
// JSON. A property is [number, kind, value]: kinds 1 and 2 integers, 4 a
// day number, 3 a text, 5 bytes in hexadecimal.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>

#include "tests/foundation/python_oracle.h"

namespace vesora::testing {

inline constexpr const char* kHandheldPython = R"PY(
import sys, json, struct, os, fcntl
cmd = json.load(sys.stdin)
path = cmd["path"]
lock = open(path + ".lck", "a+")
fcntl.lockf(lock, fcntl.LOCK_EX)
def load():
    if not os.path.exists(path):
        return {"next": 1, "modified": 0.0, "records": []}
    b = open(path, "rb").read()
    assert b[:4] == b"VHHD"
    nxt, mod, n = struct.unpack_from("<IdI", b, 4)
    at = 20
    recs = []
    for _ in range(n):
        oid, cnt = struct.unpack_from("<IH", b, at)
        at += 6
        props = []
        for _ in range(cnt):
            pid, kind = struct.unpack_from("<HB", b, at)
            at += 3
            if kind == 1:
                v, = struct.unpack_from("<h", b, at); at += 2
            elif kind == 2:
                v, = struct.unpack_from("<i", b, at); at += 4
            elif kind == 4:
                v, = struct.unpack_from("<d", b, at); at += 8
            else:
                ln, = struct.unpack_from("<I", b, at); at += 4
                raw = b[at:at + ln]; at += ln
                v = raw.decode("utf-8") if kind == 3 else raw.hex()
            props.append([pid, kind, v])
        recs.append({"oid": oid, "props": props})
    assert at == len(b)
    return {"next": nxt, "modified": mod, "records": recs}
def save(db):
    out = bytearray(b"VHHD") + struct.pack("<IdI", db["next"], db["modified"], len(db["records"]))
    for r in db["records"]:
        out += struct.pack("<IH", r["oid"], len(r["props"]))
        for pid, kind, v in r["props"]:
            out += struct.pack("<HB", pid, kind)
            if kind == 1: out += struct.pack("<h", v)
            elif kind == 2: out += struct.pack("<i", v)
            elif kind == 4: out += struct.pack("<d", v)
            else:
                raw = v.encode("utf-8") if kind == 3 else bytes.fromhex(v)
                out += struct.pack("<I", len(raw)) + raw
    tmp = path + ".py"
    open(tmp, "wb").write(out)
    os.replace(tmp, path)
db = load()
op = cmd["op"]
if op == "append":
    oid = db["next"]
    db["next"] += 1
    db["records"].append({"oid": oid, "props": cmd["props"]})
elif op == "delete":
    db["records"] = [r for r in db["records"] if r["oid"] != cmd["oid"]]
elif op == "edit":
    for r in db["records"]:
        if r["oid"] == cmd["oid"]:
            r["props"] = [p for p in r["props"] if p[0] != cmd["prop"][0]] + [cmd["prop"]]
if op != "dump":
    db["modified"] = cmd["now"]
    save(db)
print(json.dumps(db))
)PY";

// Runs one command; the database as the script left it.
inline QJsonObject HandheldPython(QJsonObject command) {
    const std::string input = QJsonDocument(command).toJson(QJsonDocument::Compact).toStdString();
    const std::string output = RunPython(kHandheldPython, input);
    return QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
}

inline QJsonObject PyDump(const std::string& path) {
    return HandheldPython({{"path", QString::fromStdString(path)}, {"op", "dump"}});
}
inline QJsonObject PyAppend(const std::string& path, const QJsonArray& props, double now) {
    return HandheldPython({{"path", QString::fromStdString(path)}, {"op", "append"}, {"props", props}, {"now", now}});
}
inline QJsonObject PyDelete(const std::string& path, int oid, double now) {
    return HandheldPython({{"path", QString::fromStdString(path)}, {"op", "delete"}, {"oid", oid}, {"now", now}});
}
inline QJsonObject PyEdit(const std::string& path, int oid, const QJsonArray& prop, double now) {
    return HandheldPython(
        {{"path", QString::fromStdString(path)}, {"op", "edit"}, {"oid", oid}, {"prop", prop}, {"now", now}});
}
// The value of a property of a dumped record; null when it has none.
inline QJsonValue PyProperty(const QJsonObject& record, int id) {
    for (const auto& property : record["props"].toArray())
        if (property.toArray()[0].toInt() == id) return property.toArray()[2];
    return QJsonValue();
}

}  // namespace vesora::testing
