#!/usr/bin/env python3
"""The base map converter on Natural Earth's own TopoJSON: what it writes
reproduces the source's land and borders point for point.

    convert_basemap_test.py CONVERTER SOURCE_DIR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile


def read_nefmap(data):
    """An independent reader of the converted form: {kind: [[(lon, lat), ...], ...]}."""
    assert data[:8] == b"NEFBMAP1", "magic"
    pos = 8

    def take(fmt):
        nonlocal pos
        values = struct.unpack_from(fmt, data, pos)
        pos += struct.calcsize(fmt)
        return values

    def varint():
        nonlocal pos
        value = shift = 0
        while True:
            byte = data[pos]
            pos += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value

    def signed():
        v = varint()
        return (v >> 1) if not v & 1 else -((v + 1) >> 1)

    layers = {}
    (count,) = take("<I")
    for _ in range(count):
        kind, lines = take("<BI")
        sx, sy, tx, ty = take("<4d")
        out = []
        for _ in range(lines):
            n = varint()
            x = y = 0
            line = []
            for _ in range(n):
                x += signed()
                y += signed()
                line.append((x * sx + tx, y * sy + ty))
            out.append(line)
        layers[kind] = out
    assert pos == len(data), "trailing bytes"
    return layers


def source_points(topology, object_name):
    """Every point of the arcs the object uses, in degrees, rounded for comparison."""
    t = topology["transform"]
    used = set()

    def walk(arcs):
        for a in arcs:
            if isinstance(a, list):
                walk(a)
            else:
                used.add(a if a >= 0 else ~a)

    for g in topology["objects"][object_name]["geometries"]:
        walk(g.get("arcs", []))
    points = set()
    for i in used:
        x = y = 0
        for dx, dy in topology["arcs"][i]:
            x += dx
            y += dy
            points.add(key((x * t["scale"][0] + t["translate"][0],
                            y * t["scale"][1] + t["translate"][1])))
    return points


def key(point):
    return (round(point[0], 9), round(point[1], 9))


def main(converter, source):
    land_path = os.path.join(source, "land-110m.json")
    countries_path = os.path.join(source, "countries-110m.json")
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "world.nefmap")
        subprocess.run([sys.executable, converter, land_path, countries_path, out], check=True)
        with open(out, "rb") as f:
            layers = read_nefmap(f.read())
    with open(land_path, encoding="utf-8") as f:
        land = json.load(f)
    with open(countries_path, encoding="utf-8") as f:
        countries = json.load(f)

    failures = []
    rings = layers.get(1, [])
    coast = source_points(land, "land")
    written = {key(p) for ring in rings for p in ring}
    off = written - coast
    if off:
        failures.append(f"{len(off)} land outline points are not coastline points, e.g. {min(off)}")
    lost = coast - written
    if lost:
        failures.append(f"{len(lost)} coastline points are missing, e.g. {min(lost)}")
    open_rings = [r for r in rings if key(r[0]) != key(r[-1])]
    if open_rings:
        failures.append(f"{len(open_rings)} land rings are not closed")
    polygons = sum(len(p) for g in land["objects"]["land"]["geometries"]
                   for p in (g["arcs"] if g["type"] == "MultiPolygon" else [g["arcs"]]))
    if len(rings) != polygons:
        failures.append(f"{len(rings)} rings, the source has {polygons}")

    borders = layers.get(2, [])
    country_points = source_points(countries, "countries")
    stray = {key(p) for line in borders for p in line} - country_points
    if stray:
        failures.append(f"{len(stray)} border points are on no country's outline")
    # The 49th parallel between the United States and Canada is a border, not a coast.
    on_49 = any(abs(a[1] - 49) < 0.01 and abs(b[1] - 49) < 0.01 and -120 < a[0] < -96
                for line in borders for a, b in zip(line, line[1:]))
    if not on_49:
        failures.append("no border along 49 N between the United States and Canada")
    # Nor is any border a whole island's outline: Madagascar has none.
    madagascar = [line for line in borders
                  if all(43 < p[0] < 51 and -26 < p[1] < -12 for p in line)]
    if madagascar:
        failures.append("a border drawn on Madagascar's coast")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"base map converter: ok ({len(rings)} rings, {len(borders)} borders)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
