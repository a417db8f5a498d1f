#!/usr/bin/python3
"""Writes FONT as a web font with fontTools: FLAVOR is woff or woff2.

usage: web_font.py FONT OUT FLAVOR
"""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
font.flavor = sys.argv[3]
font.save(sys.argv[2])
