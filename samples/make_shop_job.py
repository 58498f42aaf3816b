#!/usr/bin/env python3
"""Writes shop-job.svg: eight sets of the parts of brackets.svg (curves, holes, a ring with a washer
in its bore, a group kept as one part), each set moved by its own translate so that every copy
stays a part of its own. Nested on 600 x 400 mm sheets at the default 9 mm clearance it needs
several sheets, which is what the product-drawing benchmark measures.

    python3 samples/make_shop_job.py
"""
import copy
import os
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SVG = "http://www.w3.org/2000/svg"
INK = "http://www.inkscape.org/namespaces/inkscape"
ET.register_namespace("", SVG)
ET.register_namespace("inkscape", INK)

SETS = 8

tree = ET.parse(os.path.join(HERE, "brackets.svg"))
root = tree.getroot()
for layer in root.findall(f"{{{SVG}}}g"):
    originals = [c for c in list(layer) if isinstance(c.tag, str)]
    for k in range(1, SETS):
        dx, dy = (k % 4) * 440, (k // 4) * 320
        for element in originals:
            twin = copy.deepcopy(element)
            for node in twin.iter():
                if node.get("id"):
                    node.set("id", f"{node.get('id')}-{k + 1}")
            twin.set("transform", f"translate({dx} {dy}) {element.get('transform', '')}".strip())
            layer.append(twin)
title = root.find(f"{{{SVG}}}title")
if title is not None:
    title.text = f"{SETS} sets of brackets and flanges"
tree.write(os.path.join(HERE, "shop-job.svg"), encoding="UTF-8", xml_declaration=True)
