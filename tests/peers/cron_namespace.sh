#!/bin/sh
# A real cron for the integration tests, in a mount namespace of its own, so that it reads only the tables
# of the test and never the machine's, and the machine's cron never sees them.
#
# Usage (as root): cron_namespace.sh FOLDER
# Empty folders below FOLDER are bound over /var/spool/cron/crontabs, /etc/cron.d and /run, an empty file
# over /etc/crontab; then `cron -f` starts there. Prints "READY <pid of cron>"; the tests install their
# table with `nsenter --target <pid> --mount crontab -` and stop cron by its process id. When the standard
# input closes (also when the test died) cron is stopped too.
set -eu

folder=$1
if [ "${VUSK_CRON_NAMESPACE:-}" != 1 ]; then
    exec env VUSK_CRON_NAMESPACE=1 unshare --mount --propagation private "$0" "$folder"
fi

mkdir -p "$folder/crontabs" "$folder/cron.d" "$folder/run"
# The modes crontab and cron insist on.
chown root:crontab "$folder/crontabs"
chmod 1730 "$folder/crontabs"
: >"$folder/crontab"
chmod 644 "$folder/crontab"
mount --bind "$folder/crontabs" /var/spool/cron/crontabs
mount --bind "$folder/cron.d" /etc/cron.d
mount --bind "$folder/crontab" /etc/crontab
mount --bind "$folder/run" /run

cron -f &
cron=$!
# cron notices a changed table by the folder's time in whole seconds: a table written in the second in
# which cron first read the folder would never be read. It writes crond.reboot after that first reading.
tries=0
while [ ! -e "$folder/run/crond.reboot" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
sleep 1.1
echo "READY $cron"
read -r _ || true
kill "$cron" 2>/dev/null || true
wait "$cron" 2>/dev/null || true
