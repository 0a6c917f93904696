#!/usr/bin/env python3
# Makes the two old-GBIF-portal style tables the feed tests read from the
# Darwin Core occurrence table beside this file (see SOURCES.md). Run it here.
rows = [l.rstrip('\n').split('\t') for l in open('gbif_dwca_spheniscus_occurrence.txt', encoding='utf-8')]
head = rows[0]
columns = [('Dataset', 'stateProvince'), ('Date collected', 'eventDate'), ('Collector', 'recordedBy'),
           ('Catalogue No', 'catalogNumber'), ('Scientific name', 'species'), ('Latitude', 'decimalLatitude'),
           ('Longitude', 'decimalLongitude'), ('Locality', 'locality')]
index = [head.index(source) for _, source in columns]
lines = ['\t'.join(name for name, _ in columns)]
lines += ['\t'.join(r[i] for i in index) for r in rows[1:]]
with open('derived_spheniscus_portal_latin1.txt', 'w', encoding='latin-1', newline='') as out:
    out.write(''.join(l + '\n' for l in lines))
with open('derived_spheniscus_portal_crlf.txt', 'w', encoding='utf-8', newline='') as out:
    out.write(''.join(l + '\r\n' for l in lines))
