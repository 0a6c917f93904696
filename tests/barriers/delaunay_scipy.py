#!/usr/bin/env python3
"""Compares a triangulation with scipy's Delaunay triangulation of its corners.

usage: delaunay_scipy.py FILE
FILE holds one triangle per line: x0 y0 x1 y1 x2 y2 (integers). Edges that
differ are accepted only where four points lie on one circle, in either
triangulation, since the Delaunay triangulation is not unique there.
Prints "same edges" and exits 0 when they agree; lists the differences and
exits 1 otherwise.
"""
import sys

from scipy.spatial import Delaunay


def incircle(a, b, c, d):
    """Sign of d against the circle through a, b, c: 1 inside, 0 on, -1 outside."""
    rows = [(p[0] - d[0], p[1] - d[1]) for p in (a, b, c)]
    (adx, ady), (bdx, bdy), (cdx, cdy) = rows
    det = ((adx * adx + ady * ady) * (bdx * cdy - cdx * bdy)
           + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy)
           + (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady))
    orient = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    if orient < 0:
        det = -det
    return (det > 0) - (det < 0)


def edge_map(triangles):
    """Edge (a, b) with a < b -> list of the far corners of its triangles."""
    edges = {}
    for t in triangles:
        for k in range(3):
            a, b = sorted((t[(k + 1) % 3], t[(k + 2) % 3]))
            edges.setdefault((a, b), []).append(t[k])
    return edges


def ambiguous(edge, far):
    """An inner edge whose two triangles share one circle could be flipped."""
    return len(far) == 2 and incircle(edge[0], edge[1], far[0], far[1]) == 0


def main():
    ours = []
    with open(sys.argv[1]) as f:
        for line in f:
            v = [int(x) for x in line.split()]
            if len(v) == 6:
                ours.append(((v[0], v[1]), (v[2], v[3]), (v[4], v[5])))
    points = sorted({p for t in ours for p in t})
    tri = Delaunay(points)
    theirs = [tuple(points[i] for i in s) for s in tri.simplices]
    mine, other = edge_map(ours), edge_map(theirs)
    faults = []
    for e in set(mine) - set(other):
        if not ambiguous(e, mine[e]):
            faults.append("only ours: %s" % (e,))
    for e in set(other) - set(mine):
        if not ambiguous(e, other[e]):
            faults.append("only scipy's: %s" % (e,))
    if faults:
        print("\n".join(sorted(faults)))
        return 1
    print("same edges (%d points, %d triangles, %d differ on shared circles)"
          % (len(points), len(ours), len(set(mine) ^ set(other))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
