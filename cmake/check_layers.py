#!/usr/bin/env python3
"""Fails the build when a file includes something its layer may not use.

Reads the table that trevan_layer() writes (build/layers.txt) and checks every #include of
every header and source of every layer (a folder's main.cpp is the program on top of the
house and may include anything). Prints file:line: reason for each offence.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(path):
    guarded, layers, section = {}, {}, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                section = line
            elif not line:
                continue
            elif section == "[guarded]":
                family, regex = line.split("=", 1)
                guarded[family] = re.compile(regex)
            elif section == "[layers]":
                name, folder, extra, deps, edges, headers, internal = line.split("|")
                split = lambda s: [x for x in s.split(",") if x]
                layers[name] = dict(dir=folder, extra=split(extra), deps=split(deps),
                                    edges=set(split(edges)), headers=set(split(headers)),
                                    internal={folder + "/" + h for h in split(internal)})
    return guarded, layers


def below(layers, name, seen=None):
    seen = set() if seen is None else seen
    for dep in layers[name]["deps"]:
        if dep not in seen:
            seen.add(dep)
            below(layers, dep, seen)
    return seen


def owner(layers, path):
    stem = os.path.splitext(path)[0]
    for name, layer in layers.items():
        if stem in layer["extra"]:
            return name
    for name, layer in layers.items():
        if os.path.dirname(path) == layer["dir"]:
            return name
    return None


def main():
    table, root = sys.argv[1], sys.argv[2]
    guarded, layers = read_table(table)
    errors = []
    for name, layer in layers.items():
        files = []
        folder = os.path.join(root, layer["dir"])
        if os.path.isdir(folder):
            files += [os.path.join(layer["dir"], f) for f in sorted(os.listdir(folder))
                      if f.endswith((".h", ".cpp")) and f != "main.cpp"]
        for stem in layer["extra"]:
            files += [stem + ext for ext in (".h", ".cpp") if os.path.exists(os.path.join(root, stem + ext))]
        allowed = below(layers, name) | {name}
        for rel in files:
            with open(os.path.join(root, rel), errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f"{rel}:{number}"
                    if kind == '"':
                        to = owner(layers, target)
                        if to is None:
                            errors.append(f"{where}: includes \"{target}\", which belongs to no layer")
                        elif to not in allowed and target not in layer["edges"]:
                            errors.append(f"{where}: includes \"{target}\" of layer '{to}', which layer "
                                          f"'{name}' ({layer['dir']}) may not use")
                        elif to != name and target in layers[to]["internal"]:
                            errors.append(f"{where}: includes \"{target}\", which is internal to layer '{to}'")
                        continue
                    for family, regex in guarded.items():
                        if regex.search(target) and family not in layer["headers"]:
                            errors.append(f"{where}: includes <{target}>, which layer '{name}' "
                                          f"({layer['dir']}) may not use")
                    if target == "nlohmann/json.hpp" and rel.endswith(".h"):
                        errors.append(f"{where}: includes <nlohmann/json.hpp> in a header; "
                                      "declare with <nlohmann/json_fwd.hpp> and parse in the source")
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        print(f"layer check: {len(errors)} include(s) against the layers declared in CMakeLists.txt",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
