<?php
// A form guarded by a one-time token kept in a real PHP session.
require __DIR__ . '/common.php';
session_start();
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    record_received();
    $ok = isset($_SESSION['token'], $_POST['token']) && hash_equals($_SESSION['token'], $_POST['token']);
    unset($_SESSION['token']);
    echo $ok && !empty($_POST['padurl']) ? '<p>Thank you for your submission</p>'
                                         : '<p>Error: invalid or expired token</p>';
    exit;
}
$_SESSION['token'] = bin2hex(random_bytes(16));
?>
<html><head><title>Submit</title></head><body>
<form method="post" action="">
<input type="hidden" name="token" value="<?= $_SESSION['token'] ?>">
<input type="text" name="padurl" placeholder="Enter pad url">
<input type="submit" name="submit" value="Submit">
</form></body></html>
