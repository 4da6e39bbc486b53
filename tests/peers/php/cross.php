<?php
// A form page whose form is sent to another origin: the server on port `to`, ?secret in the
// page's own address must not go along in the Referer.
$to = (int)($_GET['to'] ?? 0);
?>
<html><body><form method="post" action="http://127.0.0.1:<?= $to ?>/recv.php">
<input type="text" name="padurl"><input type="submit" name="submit" value="Submit">
</form></body></html>
