<?php
// An admin form: the cookie "auth" set for the path /admin must come with the request, not the
// one of the same name for another path.
$cookieName = 'auth';
$cookieValue = 'admin';
require __DIR__ . '/../members.php';
