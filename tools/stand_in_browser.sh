#!/bin/sh
# Stands for the user's browser in a trial with build/fake_services: follows
# Google's sign-in address to the program's redirect, as a user who logs in
# and agrees would. Without xdg-open, Qt opens addresses with the program
# named in BROWSER.
exec curl --silent --show-error --location --max-redirs 2 --output /dev/null "$1"
