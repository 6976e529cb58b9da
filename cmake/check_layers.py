#!/usr/bin/env python3
"""Fails the build when a file includes something its layer may not use.

Reads the table that trevan_layer() writes (build/layers.txt) and checks every #include of
every source file of every layer, whatever its extension (a folder's main.cpp is the program
on top of the house and may include anything), and the declared layer dependencies
themselves, which must not form a cycle. Prints file:line: reason for each offence.

    check_layers.py TABLE ROOT
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Everything a C or C++ compiler reads: sources, headers, and the pieces headers pull in.
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".inl", ".ipp", ".tpp", ".tcc", ".inc",
                   ".c", ".cc", ".cpp", ".cxx", ".c++", ".ixx", ".cppm")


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


def cycles(layers):
    """Each cycle of the declared dependencies once, as the list of its layers."""
    found, state = [], {}

    def visit(name, path):
        state[name] = "open"
        for dep in layers[name]["deps"]:
            if dep not in layers:
                continue
            if state.get(dep) == "open":
                found.append(path[path.index(dep):] + [dep])
            elif dep not in state:
                visit(dep, path + [dep])
        state[name] = "done"

    for name in layers:
        if name not in state:
            visit(name, [name])
    return found


def below(layers, name, seen=None):
    seen = set() if seen is None else seen
    for dep in layers[name]["deps"]:
        if dep not in seen and dep in layers:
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


def is_source(name):
    return name.lower().endswith(SOURCE_SUFFIXES)


def layer_files(root, layer):
    files = []
    folder = os.path.join(root, layer["dir"])
    if os.path.isdir(folder):
        files += [os.path.join(layer["dir"], f) for f in sorted(os.listdir(folder))
                  if is_source(f) and f != "main.cpp" and os.path.isfile(os.path.join(folder, f))]
    for stem in layer["extra"]:
        folder, base = os.path.split(stem)
        if os.path.isdir(os.path.join(root, folder)):
            files += [os.path.join(folder, f) for f in sorted(os.listdir(os.path.join(root, folder)))
                      if os.path.splitext(f)[0] == base and is_source(f)]
    return files


def check(table, root):
    """The offences, as "where: reason" lines."""
    guarded, layers = read_table(table)
    errors = []
    for loop in cycles(layers):
        errors.append(f"{table}: the declared layer dependencies form a cycle: {' -> '.join(loop)}")
    for name, layer in layers.items():
        allowed = below(layers, name) | {name}
        for rel in layer_files(root, layer):
            with open(os.path.join(root, rel), errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f"{rel}:{number}"
                    ours = owner(layers, target)
                    if kind == "<" and (ours is not None or os.path.isfile(os.path.join(root, target))):
                        errors.append(f"{where}: includes <{target}>, a header of this project: "
                                      f"write it as \"{target}\", so that the layers are checked")
                        kind = '"'
                    if kind == '"':
                        if ours is None:
                            errors.append(f"{where}: includes \"{target}\", which belongs to no layer")
                        elif ours not in allowed and target not in layer["edges"]:
                            errors.append(f"{where}: includes \"{target}\" of layer '{ours}', which layer "
                                          f"'{name}' ({layer['dir']}) may not use")
                        elif ours != name and target in layers[ours]["internal"]:
                            errors.append(f"{where}: includes \"{target}\", which is internal to layer '{ours}'")
                        continue
                    for family, regex in guarded.items():
                        if regex.search(target) and family not in layer["headers"]:
                            errors.append(f"{where}: includes <{target}>, which layer '{name}' "
                                          f"({layer['dir']}) may not use")
                    if target == "nlohmann/json.hpp" and not rel.endswith((".c", ".cc", ".cpp", ".cxx", ".c++")):
                        errors.append(f"{where}: includes <nlohmann/json.hpp> in a header; "
                                      "declare with <nlohmann/json_fwd.hpp> and parse in the source")
    return errors


def main():
    if len(sys.argv) != 3:
        print("usage: check_layers.py TABLE ROOT", file=sys.stderr)
        return 2
    errors = check(sys.argv[1], sys.argv[2])
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        print(f"layer check: {len(errors)} offence(s) against the layers declared in CMakeLists.txt",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
