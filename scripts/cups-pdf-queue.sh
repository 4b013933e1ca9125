#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the CUPS scheduler (when it is not running) with a cups-pdf queue
# "VelmorPDF" as the default printer, so that the printing tests can print
# through a real queue. Safe to run again; prints nothing when all is well.
# Needs root unless the scheduler and the queue are already there. Exits
# non-zero with one line on stderr when the queue cannot be made ready.
set -euo pipefail

queue=VelmorPDF

fail() {
  echo "cups-pdf-queue.sh: $*" >&2
  exit 1
}

scheduler_running() {
  lpstat -r 2>/dev/null | grep -q 'is running'
}

command -v lpstat >/dev/null || fail "the CUPS client tools are not installed (scripts/setup.sh --tests)"

if ! scheduler_running; then
  [ "$(id -u)" -eq 0 ] || fail "the CUPS scheduler is not running and starting it needs root"
  [ -x /usr/sbin/cupsd ] || fail "cupsd is not installed (scripts/setup.sh --tests)"
  mkdir -p /run/cups
  /usr/sbin/cupsd >/dev/null 2>&1 || fail "cupsd did not start (see /var/log/cups/error_log)"
  for _ in $(seq 50); do
    scheduler_running && break
    sleep 0.2
  done
  scheduler_running || fail "cupsd started but does not answer"
fi

if ! lpstat -p "$queue" >/dev/null 2>&1; then
  [ "$(id -u)" -eq 0 ] || fail "the queue $queue is missing and adding it needs root"
  # The driver's name differs between releases; take the one this system lists.
  driver=$(lpinfo -m 2>/dev/null | awk 'tolower($0) ~ /cups-pdf_opt/ { print $1; exit }')
  [ -n "$driver" ] || driver=$(lpinfo -m 2>/dev/null | awk 'tolower($0) ~ /cups-pdf/ { print $1; exit }')
  [ -n "$driver" ] || fail "no cups-pdf driver found (printer-driver-cups-pdf)"
  lpadmin -p "$queue" -v cups-pdf:/ -E -m "$driver" -o printer-is-shared=false >/dev/null 2>&1 ||
    fail "lpadmin could not add the queue $queue"
fi

# The queue's PDF-to-PostScript step must keep the fonts' text: Ghostscript's
# turns them into Type 3 glyphs that pdftotext cannot read back.
if ! lpoptions -p "$queue" 2>/dev/null | grep -q 'pdftops-renderer=pdftocairo'; then
  lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo >/dev/null 2>&1 ||
    fail "lpadmin could not set the PostScript renderer of $queue"
fi

if ! lpstat -d 2>/dev/null | grep -q ": $queue\$"; then
  lpadmin -d "$queue" >/dev/null 2>&1 || fail "lpadmin could not make $queue the default printer"
fi
