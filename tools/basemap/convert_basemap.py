#!/usr/bin/env python3
"""Converts Natural Earth TopoJSON (the world-atlas package) into NEF's base map form.

    convert_basemap.py LAND.json COUNTRIES.json OUT.nefmap

The output holds two layers: the land's rings (coastlines, from LAND's "land"
object) and the borders between countries (arcs COUNTRIES' "countries" object
shares between two different countries). Its layout is in data/README.md.
The build never runs this; the converted files are committed under data/.
"""
import json
import struct
import sys

MAGIC = b"NEFBMAP1"
LAYER_LAND = 1
LAYER_BORDERS = 2


def decode_arcs(topology):
    """Each arc's quantized absolute points (TopoJSON stores deltas)."""
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x, y))
        arcs.append(points)
    return arcs


def arc_points(arcs, index):
    # A negative index is the one's complement of an arc walked backwards.
    return arcs[index] if index >= 0 else arcs[~index][::-1]


def polygons(geometry):
    if geometry["type"] == "Polygon":
        return [geometry["arcs"]]
    if geometry["type"] == "MultiPolygon":
        return geometry["arcs"]
    return []


def land_rings(topology, arcs):
    rings = []
    for geometry in topology["objects"]["land"]["geometries"]:
        for polygon in polygons(geometry):
            for ring in polygon:
                points = []
                for index in ring:
                    part = arc_points(arcs, index)
                    # Consecutive arcs share their joining point.
                    points.extend(part if not points else part[1:])
                if len(points) >= 2:
                    rings.append(points)
    return rings


def border_lines(topology, arcs):
    """Arcs on the outline of two different countries: land borders, not coasts."""
    owners = {}
    for number, geometry in enumerate(topology["objects"]["countries"]["geometries"]):
        for polygon in polygons(geometry):
            for ring in polygon:
                for index in ring:
                    owners.setdefault(index if index >= 0 else ~index, set()).add(number)
    return [arcs[i] for i in sorted(owners) if len(owners[i]) > 1 and len(arcs[i]) >= 2]


def varint(value, out):
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return


def zigzag(value):
    return (value << 1) if value >= 0 else ((-value << 1) - 1)


def encode_layer(kind, transform, lines):
    out = bytearray()
    out += struct.pack("<BI", kind, len(lines))
    out += struct.pack("<4d", transform["scale"][0], transform["scale"][1],
                       transform["translate"][0], transform["translate"][1])
    for line in lines:
        varint(len(line), out)
        x = y = 0
        for px, py in line:
            varint(zigzag(px - x), out)
            varint(zigzag(py - y), out)
            x, y = px, py
    return bytes(out)


def convert(land_path, countries_path):
    with open(land_path, encoding="utf-8") as f:
        land = json.load(f)
    with open(countries_path, encoding="utf-8") as f:
        countries = json.load(f)
    layers = [encode_layer(LAYER_LAND, land["transform"], land_rings(land, decode_arcs(land))),
              encode_layer(LAYER_BORDERS, countries["transform"],
                           border_lines(countries, decode_arcs(countries)))]
    return MAGIC + struct.pack("<I", len(layers)) + b"".join(layers)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    data = convert(argv[1], argv[2])
    with open(argv[3], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
