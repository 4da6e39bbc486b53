#!/usr/bin/python3
# A real SMTP server for the tests (aiosmtpd), on a loopback port only: STARTTLS required, AUTH
# required after it, every recipient but the test's own refused, so nothing leaves the machine.
# Each message received is written to DIR/received/<n>.json with how it came.
#   smtp-server.py PORT CERT KEY USER PASSWORD DIR RECIPIENT...
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

port, cert, key, user, password, folder = sys.argv[1:7]
recipients = set(r.lower() for r in sys.argv[7:])
os.makedirs(os.path.join(folder, "received"), exist_ok=True)
tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
tls.load_cert_chain(cert, key)


def authenticate(server, session, envelope, mechanism, data):
    ok = data.login.decode() == user and data.password.decode() == password
    return AuthResult(success=ok, handled=False)


class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.lower() not in recipients:
            return "550 Relay access denied"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        record = {
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "data": envelope.content.decode("utf-8", "replace"),
        }
        path = os.path.join(folder, "received", "%d.json" % Handler.count)
        with open(path + ".tmp", "w") as out:
            json.dump(record, out)
        os.rename(path + ".tmp", path)
        return "250 2.0.0 Ok: queued as %d" % Handler.count


controller = Controller(Handler(), hostname="127.0.0.1", port=int(port), tls_context=tls,
                        require_starttls=True, auth_required=True, auth_require_tls=True,
                        authenticator=authenticate)
controller.start()
print("ready", flush=True)
try:
    asyncio.new_event_loop().run_forever()
finally:
    controller.stop()
